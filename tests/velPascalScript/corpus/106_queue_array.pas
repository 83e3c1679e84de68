program t; uses SysUtils, StrUtils, Math, DateUtils;
var q: array of Int64; head, tail, total: Int64;

procedure Push(v: Int64);
begin
  if tail > High(q) then SetLength(q, Length(q) * 2 + 1);
  q[tail] := v;
  tail := tail + 1;
end;

function Pop: Int64;
begin
  Result := q[head];
  head := head + 1;
end;

begin
  head := 0; tail := 0; total := 0;
  Push(3); Push(4); Push(5);
  total := Pop + Pop;
  Push(10);
  total := total + Pop + Pop;
  WriteLn(IntToStr(total));
end.
