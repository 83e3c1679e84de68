program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr($FF));
  WriteLn(IntToStr($10 + $0a));
  WriteLn(IntToStr(9223372036854775807));
end.
