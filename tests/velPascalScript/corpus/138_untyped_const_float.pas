program t; uses SysUtils, StrUtils, Math, DateUtils;
const Pi2 = 6.28318;
      Neg = -1.25;
begin
  WriteLn(FloatToStr(Pi2 / 2));
  WriteLn(FloatToStr(Neg * 4));
end.
