program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String; p, n: Int64;
begin
  s := 'abcabcabc';
  n := 0;
  p := PosEx('bc', s, 1);
  while p > 0 do
  begin
    n := n + 1;
    p := PosEx('bc', s, p + 1);
  end;
  WriteLn(IntToStr(n));
end.
