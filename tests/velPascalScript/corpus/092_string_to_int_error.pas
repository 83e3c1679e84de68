program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
var ok: String;
begin
  ok := 'nein';
  try
    StrToInt('zwölf');
  except
    ok := 'ja';
  end;
  WriteLn(ok);
end.
