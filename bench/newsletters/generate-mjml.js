// Writes MJML newsletters of growing size as HTML for LayoutBuildBench.
//
//   npm install --prefix build-mjml mjml@4
//   NODE_PATH=build-mjml/node_modules node bench/newsletters/generate-mjml.js build-mjml/out
//
// Each newsletter is a hero, then N article sections (two columns with image, heading,
// text and a button), a speaker list, a social row and a footer: the structure email
// frameworks emit, with nested layout tables and media-query classes.
const fs = require('fs');
const path = require('path');
const mjml2html = require('mjml');

const out = process.argv[2] || 'out';
fs.mkdirSync(out, { recursive: true });

function section(i) {
  return `
  <mj-section background-color="${i % 2 ? '#ffffff' : '#f4f4f4'}" padding="20px 0">
    <mj-column width="40%">
      <mj-image src="https://example.com/img/article-${i}.jpg" alt="Article ${i}" width="220px" border-radius="6px" />
    </mj-column>
    <mj-column width="60%">
      <mj-text font-size="20px" font-weight="bold" color="#222222">Article ${i}: what changed this week</mj-text>
      <mj-text font-size="14px" line-height="22px" color="#555555">Paragraph ${i} with <a href="https://example.com/a/${i}">a link</a>, some <b>bold</b> words and enough text to wrap over a few lines in a column of a mail client.</mj-text>
      <mj-button background-color="#1a73e8" color="#ffffff" border-radius="4px" href="https://example.com/read/${i}">Read more</mj-button>
    </mj-column>
  </mj-section>`;
}

function newsletter(sections) {
  let body = `
<mjml>
  <mj-head>
    <mj-attributes><mj-all font-family="Ubuntu, Helvetica, Arial, sans-serif" /></mj-attributes>
    <mj-style>.footer a { color: #888888 !important; }</mj-style>
  </mj-head>
  <mj-body background-color="#e8e8e8" width="600px">
    <mj-hero mode="fixed-height" height="300px" background-url="https://example.com/img/hero.jpg" background-color="#2a3b4c" padding="60px 20px">
      <mj-text align="center" font-size="32px" color="#ffffff">The weekly digest</mj-text>
      <mj-button href="https://example.com/start" background-color="#ff6f00">Start reading</mj-button>
    </mj-hero>`;
  for (let i = 0; i < sections; ++i) body += section(i);
  body += `
    <mj-section><mj-column>
      <mj-text><ul>${Array.from({ length: 8 }, (_, i) => `<li>Speaker ${i} on topic ${i}</li>`).join('')}</ul></mj-text>
      <mj-divider border-color="#cccccc" />
      <mj-social mode="horizontal">
        <mj-social-element name="facebook" href="https://example.com/f">Facebook</mj-social-element>
        <mj-social-element name="twitter" href="https://example.com/t">Twitter</mj-social-element>
      </mj-social>
    </mj-column></mj-section>
    <mj-section css-class="footer"><mj-column>
      <mj-text font-size="11px" color="#888888" align="center">You receive this mail because you subscribed. <a href="https://example.com/u">Unsubscribe</a></mj-text>
    </mj-column></mj-section>
  </mj-body>
</mjml>`;
  return mjml2html(body, { validationLevel: 'skip' }).html;
}

for (const sections of [40, 80, 160, 320, 480]) {
  const file = path.join(out, `mjml-${String(sections).padStart(3, '0')}.html`);
  fs.writeFileSync(file, newsletter(sections));
  console.log(file);
}
