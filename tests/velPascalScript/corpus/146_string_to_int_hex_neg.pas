program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(StrToInt('-42')));
  WriteLn(IntToStr(StrToInt('$ff')));
  WriteLn(IntToStr(StrToInt64('9000000000')));
end.
