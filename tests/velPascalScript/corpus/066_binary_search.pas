program t; uses SysUtils, StrUtils, Math, DateUtils;
var a: array of Int64; i: Int64;

function Find(x: Int64): Int64;
var lo, hi, mid: Int64;
begin
  lo := 0; hi := High(a);
  Result := -1;
  while lo <= hi do
  begin
    mid := (lo + hi) div 2;
    if a[mid] = x then
    begin
      Result := mid;
      break;
    end
    else if a[mid] < x then
      lo := mid + 1
    else
      hi := mid - 1;
  end;
end;

begin
  SetLength(a, 50);
  for i := 0 to 49 do a[i] := i * 2;
  WriteLn(IntToStr(Find(38)));
  WriteLn(IntToStr(Find(39)));
end.
