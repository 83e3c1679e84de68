program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String;
begin
  s := 'Haus';
  s[1] := 'M';
  WriteLn(s);
end.
