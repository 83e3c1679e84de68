program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: array of Int64; x, s: Int64;
begin
  SetLength(a, 4);
  a[0] := 1; a[1] := 2; a[2] := 3; a[3] := 4;
  s := 0;
  for x in a do s := s + x;
  WriteLn(IntToStr(s));
end.
