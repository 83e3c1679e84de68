program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(Trunc(2.7)));
  WriteLn(IntToStr(Trunc(-2.7)));
  WriteLn(IntToStr(Round(2.4)));
  WriteLn(IntToStr(Round(-2.6)));
end.
