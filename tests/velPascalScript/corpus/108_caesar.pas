program t; uses SysUtils, StrUtils, Math, DateUtils;
function Shift(const s: String; k: Int64): String;
var i, c: Int64;
begin
  Result := '';
  for i := 1 to Length(s) do
  begin
    c := Ord(s[i]);
    if (c >= 97) and (c <= 122) then
      c := 97 + (c - 97 + k) mod 26;
    Result := Result + Chr(c);
  end;
end;

begin
  WriteLn(Shift('hallo welt', 3));
  WriteLn(Shift(Shift('abc xyz', 5), 21));
end.
