program t; uses SysUtils, StrUtils, Math, DateUtils;
function Shout(const s: String): String;
begin
  Result := UpperCase(s) + '!';
end;

begin
  WriteLn(Shout('hallo'));
end.
