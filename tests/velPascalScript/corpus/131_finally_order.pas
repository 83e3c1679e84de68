program t; uses SysUtils, StrUtils, Math, DateUtils;
var log: String;

procedure Inner;
begin
  try
    log := log + '1';
  finally
    log := log + '2';
  end;
  log := log + '3';
end;

begin
  log := '';
  try
    Inner;
  finally
    log := log + '4';
  end;
  WriteLn(log);
end.
