program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, j, count: Int64; prime: Boolean;
begin
  count := 0;
  for i := 2 to 200 do
  begin
    prime := True;
    j := 2;
    while j * j <= i do
    begin
      if i mod j = 0 then
      begin
        prime := False;
        break;
      end;
      j := j + 1;
    end;
    if prime then count := count + 1;
  end;
  WriteLn(IntToStr(count));
end.
