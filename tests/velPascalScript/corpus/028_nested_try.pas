program t; uses SysUtils, StrUtils, Math, DateUtils;
var log: String;
begin
  log := '';
  try
    try
      raise Exception.Create('x');
    finally
      log := log + 'f';
    end;
  except
    log := log + 'e';
  end;
  WriteLn(log);
end.
