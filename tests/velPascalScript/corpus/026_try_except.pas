program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String;
begin
  try
    raise Exception.Create('Fehler eins');
  except
    on E: Exception do s := E.Message;
  end;
  WriteLn(s);
end.
