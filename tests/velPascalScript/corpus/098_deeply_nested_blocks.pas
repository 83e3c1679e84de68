program t; uses SysUtils, StrUtils, Math, DateUtils;
var x: Int64;
begin
  x := 0;
  begin
    begin
      begin
        begin
          x := x + 1;
        end;
      end;
    end;
  end;
  if x = 1 then if x > 0 then if x < 2 then WriteLn('tief');
end.
