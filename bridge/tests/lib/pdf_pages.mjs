// A small PDF made in the test: A4 portrait pages (595 x 842 points), each filled with its own
// colour and carrying its number, so a picture of any page tells which page it is.
import { writeFileSync } from 'node:fs';

// Page colours as 0..1 RGB, and as the 0..255 triplets a rendered page shows.
export const PAGE_COLOURS = [[0.85, 0.1, 0.1], [0.1, 0.6, 0.2], [0.15, 0.25, 0.85]];
export const pageRgb = (index) => PAGE_COLOURS[index].map((c) => Math.round(c * 255));

export function writePdfPages(file, pages = 3) {
  const objects = [];  // body text of objects 1..n
  const add = (body) => objects.push(body) && objects.length;
  const catalog = add('');
  const tree = add('');
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  const kids = [];
  for (let i = 0; i < pages; i++) {
    const [r, g, b] = PAGE_COLOURS[i % PAGE_COLOURS.length];
    const content = `${r} ${g} ${b} rg 60 60 475 722 re f\n1 1 1 rg BT /F1 300 Tf 210 320 Td (${i + 1}) Tj ET\n`;
    const stream = add(`<< /Length ${Buffer.byteLength(content)} >>\nstream\n${content}endstream`);
    kids.push(add(`<< /Type /Page /Parent ${tree} 0 R /MediaBox [0 0 595 842] ` +
      `/Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${stream} 0 R >>`));
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${tree} 0 R >>`;
  objects[tree - 1] = `<< /Type /Pages /Count ${pages} /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] >>`;

  let text = '%PDF-1.4\n';
  const offsets = objects.map((body, index) => {
    const offset = Buffer.byteLength(text);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = Buffer.byteLength(text);
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  writeFileSync(file, text, 'latin1');
}
