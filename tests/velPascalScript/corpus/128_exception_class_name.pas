program t; uses SysUtils, StrUtils, Math, DateUtils;
var msg: String;
begin
  try
    raise Exception.Create('mit Klasse');
  except
    on X: Exception do msg := X.Message;
  end;
  WriteLn(msg);
end.
