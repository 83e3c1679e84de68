program t; uses SysUtils, StrUtils, Math, DateUtils;
var log: String;
procedure Work;
begin
  try
    log := log + 'a';
    exit;
  finally
    log := log + 'b';
  end;
end;

begin
  log := '';
  Work;
  WriteLn(log);
end.
