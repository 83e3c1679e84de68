program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, j: Int64; line: String;
begin
  for i := 1 to 4 do
  begin
    line := '';
    for j := 1 to i do line := line + '*';
    WriteLn(line);
  end;
end.
