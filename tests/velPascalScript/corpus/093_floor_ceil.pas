program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(Floor(2.5)));
  WriteLn(IntToStr(Ceil(2.5)));
  WriteLn(IntToStr(Floor(-2.5)));
  WriteLn(IntToStr(Ceil(-2.5)));
end.
