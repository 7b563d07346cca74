/**
 * Writes a text to the clipboard; a text still on its way is promised to the
 * clipboard at once, so the write starts inside the gesture that asked for it.
 * Engines without promised clipboard items write it once it has arrived.
 */
export function writeClipboardText(text: string | Promise<string>): Promise<void> {
  if (typeof text === 'string') return navigator.clipboard.writeText(text);
  if (typeof ClipboardItem === 'function' && typeof navigator.clipboard?.write === 'function') {
    try {
      const blob = text.then((value) => new Blob([value], { type: 'text/plain' }));
      return navigator.clipboard.write([new ClipboardItem({ 'text/plain': blob })]);
    } catch {
      // An engine that takes only ready blobs refuses the item: write the text when it comes.
    }
  }
  return text.then((value) => navigator.clipboard.writeText(value));
}
