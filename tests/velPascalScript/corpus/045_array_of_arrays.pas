program t; uses SysUtils, StrUtils, Math, DateUtils;
var m: array of array of Int64; i, j, s: Int64;
begin
  SetLength(m, 3);
  for i := 0 to 2 do
  begin
    SetLength(m[i], 4);
    for j := 0 to 3 do m[i][j] := i * 10 + j;
  end;
  s := 0;
  for i := 0 to 2 do
    for j := 0 to 3 do s := s + m[i][j];
  WriteLn(IntToStr(s));
end.
