program t; uses SysUtils, StrUtils, Math, DateUtils;
var msg: String;
begin
  try
    try
      raise Exception.Create('innen');
    except
      on E: Exception do
      begin
        msg := 'gefangen';
        raise;
      end;
    end;
  except
    on E: Exception do msg := msg + ', ' + E.Message;
  end;
  WriteLn(msg);
end.
