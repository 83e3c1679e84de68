program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(IntToStr(Round(Exp(1) * 1000)));
  WriteLn(IntToStr(Round(Ln(100) * 1000)));
  WriteLn(IntToStr(Round(Sqr(1.5) * 100)));
end.
