program t; uses SysUtils, StrUtils, Math, DateUtils;
var sieve: array of Boolean; i, j, count: Int64;
begin
  SetLength(sieve, 1001);
  for i := 2 to 1000 do sieve[i] := True;
  i := 2;
  while i * i <= 1000 do
  begin
    if sieve[i] then
    begin
      j := i * i;
      while j <= 1000 do
      begin
        sieve[j] := False;
        j := j + i;
      end;
    end;
    i := i + 1;
  end;
  count := 0;
  for i := 2 to 1000 do if sieve[i] then count := count + 1;
  WriteLn(IntToStr(count));
end.
