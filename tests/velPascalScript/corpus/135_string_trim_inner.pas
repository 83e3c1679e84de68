program t; uses SysUtils, StrUtils, Math, DateUtils;
function Squeeze(const s: String): String;
var i: Int64;
begin
  Result := '';
  for i := 1 to Length(s) do
    if not ((s[i] = ' ') and (Length(Result) > 0) and (Result[Length(Result)] = ' ')) then
      Result := Result + s[i];
end;

begin
  WriteLn('[' + Squeeze('a   b    c') + ']');
end.
