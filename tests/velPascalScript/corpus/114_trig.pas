program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(Round(Sin(0) * 1000)));
  WriteLn(IntToStr(Round(Cos(0) * 1000)));
  WriteLn(IntToStr(Round(ArcTan(1) * 4 * 1000)));
end.
