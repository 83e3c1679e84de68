program t; uses SysUtils, StrUtils, Math, DateUtils;
var x: Double;
begin
  x := 1.5;
  WriteLn(FloatToStr(x * 2));
  WriteLn(FloatToStr(x / 3));
  WriteLn(FloatToStr(10 / 4));
  WriteLn(FloatToStr(2.5e3));
end.
