program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(FloatToStr(3.0));
  WriteLn(FloatToStr(0.5));
  WriteLn(FloatToStr(1e20));
  WriteLn(FloatToStr(1.5e-7));
  WriteLn(FloatToStr(-2.25));
end.
