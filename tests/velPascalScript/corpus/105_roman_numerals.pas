program t; uses SysUtils, StrUtils, Math, DateUtils;
var Values: array of Int64; Symbols: array of String;

procedure Add(v: Int64; const s: String);
begin
  SetLength(Values, Length(Values) + 1);
  SetLength(Symbols, Length(Symbols) + 1);
  Values[High(Values)] := v;
  Symbols[High(Symbols)] := s;
end;

function ToRoman(n: Int64): String;
var i: Int64;
begin
  Result := '';
  for i := 0 to High(Values) do
    while n >= Values[i] do
    begin
      Result := Result + Symbols[i];
      n := n - Values[i];
    end;
end;

begin
  Add(1000, 'M'); Add(900, 'CM'); Add(500, 'D'); Add(400, 'CD'); Add(100, 'C');
  Add(90, 'XC'); Add(50, 'L'); Add(40, 'XL'); Add(10, 'X'); Add(9, 'IX');
  Add(5, 'V'); Add(4, 'IV'); Add(1, 'I');
  WriteLn(ToRoman(2024));
  WriteLn(ToRoman(1994));
end.
