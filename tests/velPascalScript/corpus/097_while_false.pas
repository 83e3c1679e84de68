program t; uses SysUtils, StrUtils, Math, DateUtils;
var n: Int64;
begin
  n := 0;
  while False do n := n + 1;
  repeat n := n + 1 until True;
  WriteLn(IntToStr(n));
end.
