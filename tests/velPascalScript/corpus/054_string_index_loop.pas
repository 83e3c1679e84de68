program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
var s, r: String; i: Int64;
begin
  s := 'Straße';
  r := '';
  for i := Length(s) downto 1 do r := r + s[i];
  WriteLn(r);
end.
