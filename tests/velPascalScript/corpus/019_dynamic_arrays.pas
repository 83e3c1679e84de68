program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: array of Int64; i, s: Int64;
begin
  SetLength(a, 10);
  for i := 0 to 9 do a[i] := i * 3;
  s := 0;
  for i := 0 to High(a) do s := s + a[i];
  WriteLn(IntToStr(s));
  WriteLn(IntToStr(Length(a)));
end.
