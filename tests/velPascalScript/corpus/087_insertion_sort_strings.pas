program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: array of String; i, j: Int64; key, s: String;
begin
  SetLength(a, 5);
  a[0] := 'Birne'; a[1] := 'Apfel'; a[2] := 'Kiwi'; a[3] := 'Dattel'; a[4] := 'Banane';
  for i := 1 to High(a) do
  begin
    key := a[i];
    j := i - 1;
    while (j >= 0) and (a[j] > key) do
    begin
      a[j + 1] := a[j];
      j := j - 1;
    end;
    a[j + 1] := key;
  end;
  s := '';
  for i := 0 to High(a) do s := s + a[i] + ' ';
  WriteLn(Trim(s));
end.
