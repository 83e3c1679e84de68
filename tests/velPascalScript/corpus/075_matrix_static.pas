program t; uses SysUtils, StrUtils, Math, DateUtils;
type TRow = array[0..2] of Int64;
var m: array[0..2] of TRow; i, j, trace: Int64;
begin
  for i := 0 to 2 do
    for j := 0 to 2 do
      m[i][j] := i * 3 + j;
  trace := 0;
  for i := 0 to 2 do trace := trace + m[i][i];
  WriteLn(IntToStr(trace));
end.
