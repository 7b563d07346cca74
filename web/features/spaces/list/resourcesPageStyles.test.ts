import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';

const sheet = readFileSync('web/features/spaces/list/resourcesPage.css', 'utf8');

/** The page's frame as the grid renders it, under the page's own sheet. */
function frame() {
  const style = document.createElement('style');
  style.textContent = sheet;
  document.head.append(style);
  document.body.innerHTML = `
    <div class="highlights-container">
      <div class="highlights-content">
        <div class="data-grid-container">
          <div class="MuiDataGrid-root highlights-datagrid">
            <div class="MuiDataGrid-main"><div class="MuiDataGrid-virtualScroller"></div></div>
          </div>
        </div>
      </div>
    </div>`;
  const get = (selector: string) => getComputedStyle(document.querySelector(selector)!);
  return { get, style };
}

describe('the resources page sheet', () => {
  afterEach(() => {
    document.head.querySelectorAll('style').forEach((style) => style.remove());
    document.body.innerHTML = '';
  });

  it('lets the rows scroll inside the grid instead of growing it past its clipped frame', () => {
    const { get } = frame();
    expect(get('.MuiDataGrid-virtualScroller').height).not.toBe('auto');
    expect(get('.MuiDataGrid-virtualScroller').minHeight).toBe('300px');
  });

  it('keeps the pager at the foot of the scrolling area by its own sheet', () => {
    const { get } = frame();
    document.body.insertAdjacentHTML('beforeend', '<div class="pagination-container"></div>');
    expect(get('.pagination-container').position).toBe('sticky');
    expect(get('.pagination-container').bottom).toBe('0px');
  });

  it('scrolls the page inside the layout when the window is shorter than the panel', () => {
    const { get } = frame();
    expect(get('.highlights-container').overflowY).toBe('auto');
  });
});
