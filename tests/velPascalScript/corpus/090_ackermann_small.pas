program t; uses SysUtils, StrUtils, Math, DateUtils;
function Ack(m, n: Int64): Int64;
begin
  if m = 0 then
    Result := n + 1
  else if n = 0 then
    Result := Ack(m - 1, 1)
  else
    Result := Ack(m - 1, Ack(m, n - 1));
end;

begin
  WriteLn(IntToStr(Ack(2, 3)));
end.
