program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, j, n: Int64;
begin
  n := 0; i := 0;
  repeat
    j := 0;
    repeat
      n := n + 1;
      j := j + 1;
    until j = 3;
    i := i + 1;
  until i = 4;
  WriteLn(IntToStr(n));
end.
