program t; uses SysUtils, StrUtils, Math, DateUtils;
type TPercent = 0..100;
var p: TPercent;
begin
  p := 42;
  WriteLn(IntToStr(p));
end.
