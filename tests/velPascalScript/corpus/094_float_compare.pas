program t; uses SysUtils, StrUtils, Math, DateUtils;
var x: Double;
begin
  x := 0.1 * 3;
  WriteLn(BoolToStr(x > 0.3, True));
  WriteLn(BoolToStr(Abs(x - 0.3) < 1e-9, True));
end.
