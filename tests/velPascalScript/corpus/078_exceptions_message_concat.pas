program t; uses SysUtils, StrUtils, Math, DateUtils;
var log: String; i: Int64;
begin
  log := '';
  for i := 1 to 3 do
    try
      if i = 2 then raise Exception.Create('zwei');
      log := log + IntToStr(i);
    except
      on E: Exception do log := log + '[' + E.Message + ']';
    end;
  WriteLn(log);
end.
