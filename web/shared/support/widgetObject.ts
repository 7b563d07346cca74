/** The window property under which the widget service puts its widget object. */
export const chatWidgetGlobal = 'qvChatWidget';

export type WidgetObject = Record<string, unknown>;

/** The widget service's object in this page, once it has arrived. */
export function widgetObject(): WidgetObject | undefined {
  const value = (window as unknown as Record<string, unknown>)[chatWidgetGlobal];
  return value && typeof value === 'object' ? (value as WidgetObject) : undefined;
}

export function installWidgetObject(widget: WidgetObject): void {
  (window as unknown as Record<string, unknown>)[chatWidgetGlobal] = widget;
}
