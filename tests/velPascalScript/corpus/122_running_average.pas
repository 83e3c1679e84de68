program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, sum: Int64; avg: Double;
begin
  sum := 0;
  for i := 1 to 10 do sum := sum + i;
  avg := sum / 10;
  WriteLn(FloatToStr(avg));
end.
