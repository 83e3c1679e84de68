program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(FloatToStr(Sqrt(16)));
  WriteLn(IntToStr(Abs(-5)));
  WriteLn(FloatToStr(Power(2, 10)));
  WriteLn(IntToStr(Max(3, 9)));
  WriteLn(IntToStr(Min(3, 9)));
end.
