program t; uses SysUtils, StrUtils, Math, DateUtils;
var words: array of String; i, longest: Int64;
begin
  SetLength(words, 4);
  words[0] := 'kurz'; words[1] := 'mittellang'; words[2] := 'x'; words[3] := 'ziemlich lang';
  longest := 0;
  for i := 1 to High(words) do
    if Length(words[i]) > Length(words[longest]) then longest := i;
  WriteLn(words[longest]);
end.
