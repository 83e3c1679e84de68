program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
var s: String;
begin
  s := 'Hallo Welt';
  Delete(s, 1, 6);
  WriteLn(s);
  Insert('schöne ', s, 1);
  WriteLn(s);
end.
