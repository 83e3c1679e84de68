program t; uses SysUtils, StrUtils, Math, DateUtils;
var trace: String;

procedure Step(n: Int64);
begin
  trace := trace + 'a';
  if n > 1 then exit;
  trace := trace + 'b';
end;

begin
  trace := '';
  Step(1);
  Step(2);
  WriteLn(trace);
end.
