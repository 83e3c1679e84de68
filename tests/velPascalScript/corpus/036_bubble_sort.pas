program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: array of Int64; i, j, t: Int64; s: String;
begin
  SetLength(a, 6);
  a[0] := 5; a[1] := 2; a[2] := 9; a[3] := 1; a[4] := 7; a[5] := 3;
  for i := 0 to High(a) - 1 do
    for j := 0 to High(a) - 1 - i do
      if a[j] > a[j + 1] then
      begin
        t := a[j]; a[j] := a[j + 1]; a[j + 1] := t;
      end;
  s := '';
  for i := 0 to High(a) do s := s + IntToStr(a[i]) + ' ';
  WriteLn(Trim(s));
end.
