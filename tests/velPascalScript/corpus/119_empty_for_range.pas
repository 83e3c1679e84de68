program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, n: Int64;
begin
  n := 0;
  for i := 5 to 1 do n := n + 1;
  for i := 1 downto 5 do n := n + 1;
  WriteLn(IntToStr(n));
end.
