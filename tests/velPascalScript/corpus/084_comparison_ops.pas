program t; uses SysUtils, StrUtils, Math, DateUtils;
var a, b: Int64;
begin
  a := 3; b := 5;
  WriteLn(BoolToStr(a < b, True));
  WriteLn(BoolToStr(a <= b, True));
  WriteLn(BoolToStr(a > b, True));
  WriteLn(BoolToStr(a >= b, True));
  WriteLn(BoolToStr(a = b, True));
  WriteLn(BoolToStr(a <> b, True));
end.
